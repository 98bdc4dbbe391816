// Light that shines by itself: explosion fire and lightning bolts. The texture, modulated by the
// vertex colour, is added onto what lies behind it, so black parts of the picture add nothing;
// it hides nothing, writes no depth, and fog would only add its own colour, so there is none.
texture tex0;

technique Light
{
    pass P0
    {
        Lighting = False;
        ZWriteEnable = False;
        FogEnable = False;
        CullMode = None;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        Texture[0] = <tex0>;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
