#define CAT(a, b) a##b
#define X(a, b) CAT(a, b)
#define D(a) X(a, a)
D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(x)))))))))))))))))))))
D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(x)))))))))))))))))))))
