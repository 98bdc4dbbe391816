// Lens-flare elements: the texture modulated by the vertex colour, added onto the frame.
texture tex0;

technique Screen
{
    pass P0
    {
        Lighting = False;
        ZEnable = False;
        ZWriteEnable = False;
        FogEnable = False;
        CullMode = None;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        Texture[0] = <tex0>;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
