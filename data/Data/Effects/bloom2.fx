// Bloom, second step: the glow. The bright pass, already spread along the rows at the copy's
// size (256 x 192), is spread down the columns by the same Gaussian; the result is added onto
// the frame. Five taps make nine: the side taps fall between two texels each, placed by their
// weights, so the filtering adds each pair in one read.
texture tex0;
float Intensity = 1.0;
static const float TexelHeight = 1.0 / 192.0;
static const float NearOffset = 1.4073;  // texels 1 and 2
static const float NearWeight = 1.4890;
static const float FarOffset = 3.2942;   // texels 3 and 4
static const float FarWeight = 0.4600;
static const float Total = 1.0 + 2.0 * (NearWeight + FarWeight);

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
    float2 nearStep = float2(0, NearOffset * TexelHeight);
    float2 farStep = float2(0, FarOffset * TexelHeight);
    float3 sum = tex2D(Bright, uv).rgb;
    sum += (tex2D(Bright, uv - nearStep).rgb + tex2D(Bright, uv + nearStep).rgb) * NearWeight;
    sum += (tex2D(Bright, uv - farStep).rgb + tex2D(Bright, uv + farStep).rgb) * FarWeight;
    return float4(sum / Total * Intensity, 1);
}

technique Glow
{
    pass P0
    {
        AlphaBlendEnable = False;
        PixelShader = compile ps_2_0 GlowDown();
    }
}
