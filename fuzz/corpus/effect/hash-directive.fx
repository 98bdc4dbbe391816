#define H #
#define A0 1
H define A1 A0 A0
H define A2 A1 A1
float x = A2;
