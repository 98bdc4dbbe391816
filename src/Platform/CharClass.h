#pragma once

// The character classes of C-like source text (effects, their HLSL), shared by the effect
// preprocessor (Render) and the compiler program's rewriting (ShaderCompiler), so that both cut a
// text the same way. ASCII only, whatever the locale: a byte above 127 is never a letter here,
// as it is not in the HLSL front end.

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool IsIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool IsIdentChar(char c)
{
    return IsIdentStart(c) || IsDigit(c);
}
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
