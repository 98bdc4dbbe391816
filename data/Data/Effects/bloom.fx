// Bloom, first step: keeps the bright parts of the frame copy. Squaring each colour channel
// (the texture times itself) darkens the mid tones far more than the highlights.
texture tex0;

technique BrightPass
{
    pass P0
    {
        AlphaBlendEnable = False;
        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
