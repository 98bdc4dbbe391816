// Smoke, dust, debris and marks on the ground: the soft round picture laid over what lies behind
// it by its alpha, in the colour its keyframes give. It writes no depth, so the puffs behind it
// still show through, and the fog thins it with the distance as it does the scene.
texture tex0;

technique Blend
{
    pass P0
    {
        Lighting = False;
        ZWriteEnable = False;
        CullMode = None;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        Texture[0] = <tex0>;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
