// The super weapon's flash: one quad over the whole screen, added onto the finished picture. Its
// vertices stand at the screen's corners in pixels (0 or the screen's size along each axis), so
// each corner is placed by whether its coordinate is 0; their colour, grey from black to white,
// is the flash's level.
struct VsOut { float4 position : POSITION; float4 colour : COLOR0; };

VsOut ScreenCorner(float3 position : POSITION, float4 colour : COLOR0)
{
    VsOut o;
    float2 corner = saturate(position.xy);
    o.position = float4(corner.x * 2 - 1, 1 - corner.y * 2, 0.5, 1);
    o.colour = colour;
    return o;
}

technique Flash
{
    pass P0
    {
        Lighting = False;
        ZEnable = False;
        ZWriteEnable = False;
        FogEnable = False;
        CullMode = None;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        VertexShader = compile vs_2_0 ScreenCorner();
    }
}
