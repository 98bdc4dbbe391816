#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gfx.h"
#include "Render/EffectPreprocessor.h"

// Reader of the effect text format (.fx) after the preprocessor: parameters with their initial
// values, sampler blocks, shader variables, techniques and passes with the states they set and
// the shaders they compile. The shader code itself (functions, structures, constants) is handed
// on as HLSL text for the shader compiler, with a map back to the lines it came from.

enum class EffectType {
    Float,    // float, floatN, floatRxC, vector, matrix (and their half-precision spellings)
    Int,
    Bool,
    String,
    Texture,  // texture, texture2D, textureCUBE...
    Sampler,  // sampler, sampler2D, samplerCUBE...
    VertexShader,
    PixelShader,
};

enum class EffectStateKind {
    Render,        // a render state
    Stage,         // a texture-stage state of stage `index`
    Sampler,       // a sampler state of sampler `index`
    Texture,       // binds the texture parameter `parameter` to stage `index`
    SamplerBlock,  // applies the sampler parameter `parameter` (its states and texture) to sampler `index`
    VertexShader,  // the shader `shader`, or one of the shader variable `parameter` (see SPEffectState)
    PixelShader,
    Light,         // field `state` (EffectLightField) of light `index`
    LightEnable,   // light `index` on or off
    Material,      // field `state` (EffectMaterialField) of the material
    Transform,     // transform `state` (a GfxTransform)
};

enum class EffectLightField : uint32_t {
    Type, Diffuse, Specular, Ambient, Position, Direction, Range, Falloff, Attenuation0, Attenuation1,
    Attenuation2, Theta, Phi
};
enum class EffectMaterialField : uint32_t { Diffuse, Ambient, Specular, Emissive, Power };

// A value computed when a pass begins, from parameters and constants.
struct SPEffectExpr {
    enum Op {
        Const, Param, Index, Construct, Neg, Not, BitNot, Add, Sub, Mul, Div, Mod, Shl, Shr, Less, Greater,
        LessEqual, GreaterEqual, Equal, NotEqual, BitAnd, BitOr, BitXor, And, Or, Select,
        Pick,  // components `picks` of the argument (a swizzle, a structure's member)
        Call   // the intrinsic function `name` ("normalize", "max"...) of the arguments
    };
    Op op = Const;
    std::vector<double> value;  // Const
    std::string name;           // Param, Call
    std::vector<int> picks;     // Pick
    int stride = 1;             // Index: components of one element
    std::vector<std::shared_ptr<const SPEffectExpr>> args;
};
using EffectValueLookup = std::function<const std::vector<float>*(const std::string& name)>;
// Components are combined one by one (a single value stands for all); an unknown parameter and an
// element past the end read 0.
std::vector<double> EvaluateEffectExpr(const SPEffectExpr& expr, const EffectValueLookup& lookup);

struct SPEffectState {
    EffectStateKind kind = EffectStateKind::Render;
    uint32_t state = 0;            // GfxRenderState, GfxStageState, GfxSamplerState... as a number
    int index = 0;                 // stage, sampler or light
    uint32_t value = 0;            // a constant value; float states hold the float's bits
    std::vector<float> values;     // a constant vector or matrix (light, material and transform states)
    std::string parameter;         // the parameter the value is read from, when it is one
    std::shared_ptr<const SPEffectExpr> expr;  // the value is computed from parameters, when it is
    // Shader states: the shader of SPEffectDesc::shaders (-1 for none), or when `parameter` names
    // a shader variable, its element number `expr` (element 0 without one).
    int shader = -1;
    int line = 0;
    uint16_t file = 0;
};

// A shader a pass or shader variable compiles: "compile <profile> <entry>(<arguments>)".
struct SPEffectShader {
    bool pixel = false;
    std::string profile;                    // "vs_2_0", "ps_3_0"...
    uint32_t version = 0;                   // major * 256 + minor; letter profiles count as minor 1
    std::string entry;
    std::vector<std::vector<double>> args;  // values for the entry's uniform parameters, in order
    int line = 0;
    uint16_t file = 0;
};

struct SPEffectFunction {
    std::vector<std::string> uniformParams;  // the parameters declared "uniform", in order
};

struct SPEffectParameter {
    std::string name;
    EffectType type = EffectType::Float;
    int rows = 1, columns = 1;  // 1 x 1 for scalars, 1 x 4 for float4, 4 x 4 for float4x4
    int elements = 0;           // array length, 0 for a single value
    bool shared = false;
    std::string semantic;
    std::vector<float> values;  // initial value, row by row; empty when none was given
    std::string text;           // initial value of a string
    std::vector<SPEffectState> samplerStates;  // the sampler_state block of a sampler
    std::vector<int> shaders;   // a shader variable's shaders by element (-1 for none)
    int samplerRegister = -1;   // a sampler's register(sN), -1 when none is given
    int line = 0;

    int Size() const { return rows * columns * (elements > 0 ? elements : 1); }
};

struct SPEffectPass {
    std::string name;
    std::vector<SPEffectState> states;
};

struct SPEffectTechnique {
    std::string name;
    std::vector<SPEffectPass> passes;
};

struct SPEffectDesc {
    std::vector<SPEffectParameter> parameters;
    std::vector<SPEffectTechnique> techniques;
    std::vector<SPEffectShader> shaders;
    std::map<std::string, SPEffectFunction> functions;
    // State names this reader does not apply, as "line N: Name"; the effect still loads.
    std::vector<std::string> ignored;
    bool hasShaderCode = false;  // a pass or shader variable compiles a shader
    // The shader code for the compiler and, for each of its lines, where that line came from.
    std::string hlsl;
    struct Origin {
        uint16_t file;
        int line;
    };
    std::vector<Origin> hlslLines;
    std::vector<std::string> files;  // file names of the origins ("" for the effect itself)
    // Where each function (and each of its overloads) stands in the shader code: lines first to
    // last (1-based), and the names its code uses.
    struct FunctionCode {
        std::string name;
        int firstLine = 0, lastLine = 0;
        std::vector<std::string> names;
    };
    std::vector<FunctionCode> functionCode;
    // Warnings of the reader ("line N: what"): text it takes in a way of its own; the effect loads.
    std::vector<std::string> warnings;

    const SPEffectParameter* FindParameter(const std::string& name) const;
    int FindParameterIndex(const std::string& name) const;
    // "line N" or "file line N" for a line of the shader code (1-based), or of a file.
    std::string HlslLocation(int hlslLine) const;
    // The functions an entry point reaches: itself and, through the names their code uses, the
    // functions they call.
    std::vector<std::string> Reached(const std::string& entry) const;
    // The shader code an entry point compiles: every declaration, and of the functions those it
    // reaches, so an error elsewhere in the file does not sink its shader. lines: the origin of
    // each line of it.
    std::string ShaderCode(const std::string& entry, std::vector<Origin>* lines) const;
    std::string Location(uint16_t file, int line) const;
};

// Reads an effect text: runs the preprocessor (includes through the reader given, which may be
// empty) and reads the result. On failure returns false and sets error to "line N: what is wrong".
bool ReadEffect(const char* data, size_t size, SPEffectDesc* out, std::string* error,
                const EffectIncludeReader& include = {});

// Parameters marked `shared` are one value for every effect of a pool. Adding an effect whose
// shared parameter disagrees in type or size with the pool's is refused.
class CPEffectPool {
public:
    bool Add(const SPEffectDesc& desc, std::string* error);
    // The pool's value of a shared parameter, or null when no effect of the pool declares it.
    std::vector<float>* Find(const std::string& name);

private:
    struct Entry {
        EffectType type;
        int rows, columns, elements;
        std::vector<float> values;
    };
    std::map<std::string, Entry> m_shared;
};
