// The line reader and the tokenizer: the first byte picks a separator (and quoting), the rest is
// the text every loader reads through them.
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "FuzzTarget.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    static const char* const kSeparators[] = {",", ";", " ", "\t", ":", "~", "=", "_", "ab", ";;", "--8<--"};
    const std::string separator = kSeparators[data[0] % std::size(kSeparators)];
    const bool quoting = (data[0] & 0x80) == 0;
    CPTextReader reader(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    std::string line;
    size_t lines = 0;
    while (reader.ReadLine(line)) {
        if (++lines > size)
            Fuzz::Fail("more lines than bytes");
        CPTokenizer tokenizer(line, separator, quoting);
        std::string token;
        size_t tokens = 0;
        while (tokenizer.GetNextToken(token))
            if (++tokens > line.size() + 1)
                Fuzz::Fail("more tokens than characters");
    }
}
