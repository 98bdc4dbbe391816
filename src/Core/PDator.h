#pragma once
#include <cstdint>
#include <string>

#include "Core/IPMMObject.h"

// Text conversions of the configuration values, always in the C locale. Reading takes the
// longest number at the start of the text and ignores the rest ("300abc" gives 300); leading
// white space is not skipped. They return false, leaving the value untouched, when the text does
// not start with a number that fits the type.
bool StringToInt(const std::string& text, int32_t& value);
bool StringToFloat(const std::string& text, float& value);
// An int in decimal; a float with six significant digits in the shorter form (0.2, 25, 1e+07).
std::string IntToString(int32_t value);
std::string FloatToString(float value);

// One configuration variable, bound to the global it sets and reads.
class CPDator : public IPMMObject {
public:
    std::string GetClassName() const override { return "CPDator"; }

    // A text that does not convert leaves the variable unchanged.
    virtual void Set(const std::string& text) = 0;
    virtual void Add(const std::string& text) = 0;
    virtual void Subtract(const std::string& text) = 0;
    virtual bool IsEqual(const std::string& text) const = 0;
    virtual bool IsNotEqual(const std::string& text) const = 0;
    virtual bool IsList() const = 0;
    virtual std::string ToString() const = 0;
};

// Overloads that let one dator template serve both variable types.
inline bool StringToValue(const std::string& text, int32_t& value) { return StringToInt(text, value); }
inline bool StringToValue(const std::string& text, float& value) { return StringToFloat(text, value); }
inline std::string ValueToString(int32_t value) { return IntToString(value); }
inline std::string ValueToString(float value) { return FloatToString(value); }
// Integer sums wrap: an overflowing setting must not be undefined behaviour.
inline int32_t AddValues(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SubtractValues(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline float AddValues(float a, float b) { return a + b; }
inline float SubtractValues(float a, float b) { return a - b; }

// The int and float variants of a configuration variable.
template <class T>
class CPValueDator : public CPDator {
public:
    explicit CPValueDator(T* variable) : m_variable(variable) {}

    int GetSize() const override { return sizeof(*this); }
    void Set(const std::string& text) override { StringToValue(text, *m_variable); }
    void Add(const std::string& text) override
    {
        T amount{};
        if (StringToValue(text, amount))
            *m_variable = AddValues(*m_variable, amount);
    }
    void Subtract(const std::string& text) override
    {
        T amount{};
        if (StringToValue(text, amount))
            *m_variable = SubtractValues(*m_variable, amount);
    }
    bool IsEqual(const std::string& text) const override { return ToString() == text; }
    bool IsNotEqual(const std::string& text) const override { return !IsEqual(text); }
    bool IsList() const override { return false; }
    std::string ToString() const override { return ValueToString(*m_variable); }

private:
    T* m_variable;
};

using CPIntDator = CPValueDator<int32_t>;
using CPFloatDator = CPValueDator<float>;
