// Bloom, first step: the bright pass, blurred across. It reads the frame's 256 x 192 copy and
// draws the glow's target of the same size: of each tap only what is brighter than the threshold
// stays, scaled up, and the taps are weighted by a Gaussian along the row; the glow effect
// spreads the result down the column. Nine taps on the texels' centres, one texel apart, so each
// texel passes the threshold on its own; on the centres the nearest texel is the whole answer,
// which the rasteriser reads in one fetch where the linear filter takes four.
texture tex0;
float Threshold = 0.8;
float Scale = 2.5;
static const float TexelWidth = 1.0 / 256.0;

sampler2D Frame = sampler_state
{
    Texture = <tex0>;
    MinFilter = Point;
    MagFilter = Point;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 BrightAcross(float2 uv : TEXCOORD0) : COLOR
{
    float3 sum = 0;
    float total = 0;
    for (int i = -4; i <= 4; i++)
    {
        float offset = i;
        float w = exp(-offset * offset / 8.0);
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
