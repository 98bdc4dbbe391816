#def\
ine CAT(a, b) a #\
# b
#define N 0
#if 0 && 1 / N || '\377' < 0 && -1 < 0u ? 0 : 010 == 8 && CAT(0x, 1F) == 31
float g_\
x = CAT(1, e5); // a comment \
that goes on
#endif
string g_s = "a\
b";
float4 P() : COLOR { return CAT(1, .5) + g_x; }
technique T { pass P { PixelShader = compile ps_2_0 P(); } }
