// Bloom, first step: the bright pass, blurred across. It draws the glow's quarter-size target
// (256 x 192) from the frame's 512 x 384 copy: of each tap only what is brighter than the
// threshold stays, scaled up, and the taps are weighted by a Gaussian along the row; the glow
// effect spreads the result down the column. Nine taps two texels of the copy apart: each tap
// falls between four texels, so the filtering takes them all in and no texel is missed.
texture tex0;
float Threshold = 0.8;
float Scale = 2.5;
static const float TexelWidth = 1.0 / 512.0;

sampler2D Frame = sampler_state
{
    Texture = <tex0>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 BrightAcross(float2 uv : TEXCOORD0) : COLOR
{
    float3 sum = 0;
    float total = 0;
    for (int i = -4; i <= 4; i++)
    {
        float offset = i * 2.0;
        float w = exp(-offset * offset / 32.0);
        float3 c = tex2D(Frame, uv + float2(offset * TexelWidth, 0)).rgb;
        sum += max(c - Threshold, 0) * w;
        total += w;
    }
    return float4(sum / total * Scale, 1);
}

technique BrightPass
{
    pass P0
    {
        AlphaBlendEnable = False;
        PixelShader = compile ps_2_0 BrightAcross();
    }
}
