// Speed blur: the frame's copy smeared along the lines from the screen centre, the further the
// faster the car goes. The renderer lays the result over the frame from the screen's edges in,
// by the share below, so the car and the road ahead stay sharp, and a car below the starting
// speed leaves the frame as it is.
texture tex0;
texture tex1;           // a second picture; none is set, and the blur does not read it
float SpeedRatio = 0;   // 0 standing still, 1 at full speed (25 units a second, with nitro)
int Forward = 1;        // 1: the scene rushes out of the centre; 0: into it
float Length = 0.07;    // the smear at full speed, as a share of the distance from the centre

// Read by the renderer, which lays the smear over the frame:
float Start = 0.6;      // the speed ratio the smear starts at (15 units a second, 54 km/h)
float Share = 0.5;      // how much of the frame the smear replaces at its edges at full speed
float Inner = 0.5;      // where it starts, as a share of the way from the centre to the edges' middles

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
    return float4(sum / 8.0, 1);
}

technique SpeedBlur
{
    pass P0
    {
        AlphaBlendEnable = False;
        PixelShader = compile ps_2_0 SpeedBlur();
    }
}
