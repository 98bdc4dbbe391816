// The plain material: the first texture modulated by the lit vertex colour.
texture tex0;
float time = 0;

technique Simple
{
    pass P0
    {
        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
