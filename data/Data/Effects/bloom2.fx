// Bloom, second step: the glow. The bright copy is scaled down by the texture factor; drawn from
// the small target onto the screen, the filtered enlargement softens it into a halo.
texture tex0;

technique Glow
{
    pass P0
    {
        AlphaBlendEnable = False;
        TextureFactor = 0xff606060;
        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
