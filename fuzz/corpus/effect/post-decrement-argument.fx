float4 P() : COLOR { return pow(1, P--); }
technique T { pass P { PixelShader = compile ps_2_0 P(); } }
