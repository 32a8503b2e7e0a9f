// What the test add-on page module records when the store asks it to add its page.
#pragma once

struct AddOnProbe {
    int calls = 0;
    char page[64] = {};
};
