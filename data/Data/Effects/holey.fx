// Objects with holes (fences, leaves) and burning objects' fire pictures: the texture under the
// vertex colour, its clear parts cut away by the alpha test rather than blended, so the object
// still writes depth and needs no sorting; both sides are drawn.
texture tex0;

technique Holey
{
    pass P0
    {
        CullMode = None;
        AlphaTestEnable = True;
        AlphaFunc = Greater;
        AlphaRef = 128;
        Texture[0] = <tex0>;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
    }
}
