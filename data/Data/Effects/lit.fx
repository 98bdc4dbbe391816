// A lit material: the texture under the level's sun, worked out per pixel from the parameters the
// renderer shares with every effect of the pool. The vertex stage is the fixed one, asked for the
// normal and position in eye space; g_mViewInv takes them to the world the light is given in.
shared float4x4 g_mViewInv;
shared float4 g_vLight;        // the direction the light shines in
shared float4 g_vLightColor;
shared float4 g_vAmbient;
shared float4 g_vCameraPos;
texture tex0;
float Shininess = 24;
float SpecularLevel = 0.25;

sampler2D Diffuse = sampler_state
{
    Texture = <tex0>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};

float4 LitPixel(float2 uv : TEXCOORD0, float3 eyeNormal : TEXCOORD1, float3 eyePosition : TEXCOORD2,
                float4 colour : COLOR0) : COLOR
{
    float3 n = normalize(mul(eyeNormal, (float3x3)g_mViewInv));
    float3 position = mul(float4(eyePosition, 1), g_mViewInv).xyz;
    float3 l = -normalize(g_vLight.xyz);
    float diffuse = saturate(dot(n, l));
    float3 h = normalize(l + normalize(g_vCameraPos.xyz - position));
    float specular = pow(saturate(dot(n, h)), Shininess) * diffuse * SpecularLevel;
    float4 t = tex2D(Diffuse, uv);
    float3 lit = t.rgb * (g_vAmbient.rgb + g_vLightColor.rgb * diffuse) + g_vLightColor.rgb * specular;
    return float4(lit, t.a * colour.a);
}

technique PerPixel
{
    pass P0
    {
        Lighting = False;
        TexCoordIndex[1] = CameraSpaceNormal;
        TexCoordIndex[2] = CameraSpacePosition;
        PixelShader = compile ps_2_0 LitPixel();
    }
}
