// The sky's light over its clouds: the dome drawn a second time, after the clouds, adding an
// eighth of its own colour, so clouds take on a little of the sky's light around them and
// clouds near a bright horizon fade into it.
technique SkyLight
{
    pass P0
    {
        Lighting = False;
        ZEnable = False;
        ZWriteEnable = False;
        FogEnable = False;
        CullMode = None;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        TextureFactor = 0x20202020;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Diffuse;
        ColorArg2[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = TFactor;
        ColorOp[1] = Disable;
    }
}
