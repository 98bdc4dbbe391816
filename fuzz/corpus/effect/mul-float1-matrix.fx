float4x4 m;
float4 V(float1 a : TEXCOORD0) : POSITION { return mul(a, m); }
technique T { pass P { VertexShader = compile vs_2_0 V(); } }
