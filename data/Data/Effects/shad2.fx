// Shadows of objects, flattened onto the ground: a see-through dark grey, whatever the object's
// colours, drawn over the ground without writing depth.
technique Shadow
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
        TextureFactor = 0x60000000;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = TFactor;
        ColorOp[1] = Disable;
    }
}
