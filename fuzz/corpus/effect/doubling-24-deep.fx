#define CAT(a, b) a##b
#define X(a, b) CAT(a, b)
#define D(a) X(a, a)
D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(x))))))))))))))))))))))))
float4 P() : COLOR { return 1; }
technique T { pass P { PixelShader = compile ps_2_0 P(); } }
