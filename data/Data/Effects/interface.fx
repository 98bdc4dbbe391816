// Interface screens and text: the texture modulated by the vertex colour, blended by its alpha,
// drawn over everything without depth or light; texels picked as they are, for crisp letters.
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
        DestBlend = InvSrcAlpha;
        Texture[0] = <tex0>;
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
