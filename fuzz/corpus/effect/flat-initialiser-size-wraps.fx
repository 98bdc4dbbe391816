float4 P() : COLOR
{
    float4 stop = ;
    static const float3 p[6148914691236517206] = { 0, 1 };
    static const float4 q[4611686018427387905] = { 0, 1, 2, 3 };
    return float4(p[0], 1) + q[0];
}
technique T { pass P { PixelShader = compile ps_2_0 P(); } }
