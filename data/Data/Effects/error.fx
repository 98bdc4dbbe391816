// Stands in for an effect that cannot be used: flat magenta, so the fault shows on screen.
texture tex0;

technique Error
{
    pass P0
    {
        Lighting = false;
        TextureFactor = 0xFFFF00FF;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = TFactor;
        ColorOp[1] = Disable;
    }
}
