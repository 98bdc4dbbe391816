// Shadows of objects with holes (fences, leaves): as shad2.fx, but the holes of the object's
// picture (its alpha) stay out of the shadow.
texture tex0;

technique HoleyShadow
{
    pass P0
    {
        Lighting = False;
        ZWriteEnable = False;
        FogEnable = False;
        CullMode = None;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        AlphaTestEnable = True;
        AlphaFunc = Greater;
        AlphaRef = 16;
        TextureFactor = 0x60000000;
        Texture[0] = <tex0>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = TFactor;
        ColorOp[1] = Disable;
    }
}
