// Version tag of the framework library, linked into every program that uses it.
extern "C" const char g_zorFrameworkVersion[] = "1.0";
