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

class CPIntDator : public CPDator {
public:
    explicit CPIntDator(int32_t* variable) : m_variable(variable) {}

    int GetSize() const override { return sizeof(*this); }
    void Set(const std::string& text) override;
    void Add(const std::string& text) override;
    void Subtract(const std::string& text) override;
    bool IsEqual(const std::string& text) const override { return ToString() == text; }
    bool IsNotEqual(const std::string& text) const override { return !IsEqual(text); }
    bool IsList() const override { return false; }
    std::string ToString() const override { return IntToString(*m_variable); }

private:
    int32_t* m_variable;
};

class CPFloatDator : public CPDator {
public:
    explicit CPFloatDator(float* variable) : m_variable(variable) {}

    int GetSize() const override { return sizeof(*this); }
    void Set(const std::string& text) override;
    void Add(const std::string& text) override;
    void Subtract(const std::string& text) override;
    bool IsEqual(const std::string& text) const override { return ToString() == text; }
    bool IsNotEqual(const std::string& text) const override { return !IsEqual(text); }
    bool IsList() const override { return false; }
    std::string ToString() const override { return FloatToString(*m_variable); }

private:
    float* m_variable;
};
