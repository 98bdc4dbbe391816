#define VAR(type, prefix, name) type prefix ## name
#define CAT3(a, b, c) a ## b ## c
#define S(x) #x
#define XS(x) S(x)
VAR(float, , g_x) = 1;
VAR(float, g_, y) = CAT3(, , 2);
string g_s = S("rim \"\\" '\'' );
string g_t = XS(CAT3(, "q", ));
float4 P() : COLOR { return CAT3(g_, , x) + g_y; }
technique T { pass P { PixelShader = compile ps_2_0 P(); } }
