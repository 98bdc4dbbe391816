// Speed blur: the frame's copy smeared along the lines from the screen centre, the further the
// faster the car goes. The renderer lays the result over the frame by its alpha, from the
// screen's edges in (at the centre the smear is short and the frame shows as it is), so standing
// still leaves the frame as it is.
texture tex0;
texture tex1;           // a second picture; none is set, and the blur does not read it
float SpeedRatio = 0;   // 0 standing still, 1 at full speed
int Forward = 1;        // 1: the scene rushes out of the centre; 0: into it
float Length = 0.07;    // the smear at full speed, as a share of the distance from the centre

sampler2D Frame = sampler_state
{
    Texture = <tex0>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 SpeedBlur(float2 uv : TEXCOORD0) : COLOR
{
    float2 toCentre = float2(0.5, 0.5) - uv;
    float2 step = toCentre * SpeedRatio * Length / 8.0;
    if (Forward == 0)
        step = -step;
    float3 sum = 0;
    for (int i = 0; i < 8; i++)
        sum += tex2D(Frame, uv + step * i).rgb;
    return float4(sum / 8.0, saturate(SpeedRatio * 2.0));
}

technique SpeedBlur
{
    pass P0
    {
        AlphaBlendEnable = False;
        PixelShader = compile ps_2_0 SpeedBlur();
    }
}
