// A program that imports from bcrypt.dll, which is no known DLL: the import check must refuse it.
#include <windows.h>

#include <bcrypt.h>

int main() {
    unsigned char bytes[4];
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)) ? 0 : 1;
}
