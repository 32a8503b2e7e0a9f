// An add-on module that lacks the page entry, for the store's refusal.
extern "C" [[gnu::visibility("default")]] int K4SomethingElse() {
    return 1;
}
