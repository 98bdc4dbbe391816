// Bloom, second step: the glow. The bright pass, already spread along the rows, is spread down
// the columns by the same Gaussian; the result is added onto the frame.
texture tex0;
float Intensity = 1.0;
static const float TexelHeight = 1.0 / 384.0;

sampler2D Bright = sampler_state
{
    Texture = <tex0>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 GlowDown(float2 uv : TEXCOORD0) : COLOR
{
    float3 sum = 0;
    float total = 0;
    for (int i = -6; i <= 6; i++)
    {
        float offset = i * 1.5;
        float w = exp(-offset * offset / 32.0);
        sum += tex2D(Bright, uv + float2(0, offset * TexelHeight)).rgb * w;
        total += w;
    }
    return float4(sum / total * Intensity, 1);
}

technique Glow
{
    pass P0
    {
        AlphaBlendEnable = False;
        PixelShader = compile ps_2_0 GlowDown();
    }
}
