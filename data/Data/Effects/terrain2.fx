// The level's ground: its colour picture stretched over the whole plane (first texture
// coordinates), brightened and darkened by a mid-grey detail picture tiled many times over it
// (second texture coordinates). The plane is one quad whose corners lie far beyond the fog's end,
// and fog is worked out at the corners, so it would cover the whole ground: the ground has none.
texture tex0;
texture tex1;

technique Ground
{
    pass P0
    {
        FogEnable = False;
        Texture[0] = <tex0>;
        TexCoordIndex[0] = 0;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        Texture[1] = <tex1>;
        TexCoordIndex[1] = 1;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = Linear;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        ColorOp[1] = Modulate2X;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;
        ColorOp[2] = Disable;
    }
}
