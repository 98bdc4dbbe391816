#pragma once
#include <cstddef>
#include <string>

// The effect language lets an array of vectors or matrices be initialised from one flat list of
// scalars ("float4 w[2] = { 1, 2, 3, 4, 5, 6, 7, 8 };"), which the HLSL front end refuses or
// reads wrongly. This gives each element its own braces ("{ {1, 2, 3, 4}, {5, 6, 7, 8} }"),
// adding only braces, so every line keeps its number. A list whose length does not fit the
// array, or that has braces of its own, is left as written.
// looked, when given, is set to the tokens read past the declarators' names: a few for each
// token of the text at most.
std::string GroupFlatInitialisers(const std::string& hlsl, size_t* looked = nullptr);
