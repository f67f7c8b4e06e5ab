#include "payload/lzh_model.h"

#include <cstring>

namespace lzh {

void Tree::Init() const {
    for (int s = 0; s < SymbolCount; ++s) {
        Freq[s] = 1;
        Child[s] = static_cast<std::int16_t>(LeafBase + s);
        Parent[LeafBase + s] = static_cast<std::int16_t>(s);
    }
    for (int i = 0, j = SymbolCount; j < NodeCount; i += 2, ++j) {
        Freq[j] = static_cast<std::uint16_t>(Freq[i] + Freq[i + 1]);
        Child[j] = static_cast<std::int16_t>(i);
        Parent[i] = Parent[i + 1] = static_cast<std::int16_t>(j);
    }
    Freq[NodeCount] = 0xFFFF;
    Parent[Root] = 0;
}

void Tree::Rebuild() const {
    // Leaves to the front, in their order, with their weights halved and rounded up.
    int j = 0;
    for (int n = 0; n < NodeCount; ++n) {
        if (Child[n] >= LeafBase) {
            Freq[j] = static_cast<std::uint16_t>((Freq[n] + 1) / 2);
            Child[j] = Child[n];
            ++j;
        }
    }
    // Pair them up again; a new node goes behind every node of equal weight, so the order stays sorted.
    for (int i = 0, node = SymbolCount; node < NodeCount; i += 2, ++node) {
        const unsigned f = Freq[i] + Freq[i + 1];
        Freq[node] = static_cast<std::uint16_t>(f);
        int k = node - 1;
        while (f < Freq[k]) --k;
        ++k;
        const std::size_t moved = static_cast<std::size_t>(node - k);
        std::memmove(&Freq[k + 1], &Freq[k], moved * sizeof Freq[0]);
        std::memmove(&Child[k + 1], &Child[k], moved * sizeof Child[0]);
        Freq[k] = static_cast<std::uint16_t>(f);
        Child[k] = static_cast<std::int16_t>(i);
    }
    for (int n = 0; n < NodeCount; ++n) {
        const int k = Child[n];
        Parent[k] = static_cast<std::int16_t>(n);
        if (k < LeafBase) Parent[k + 1] = static_cast<std::int16_t>(n);
    }
}

} // namespace lzh
