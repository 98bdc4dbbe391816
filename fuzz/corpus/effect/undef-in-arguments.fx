#define F()
F(
#undef F
1)