// Default templates of the catalog's collections.
#include "platform/k4epaapi/K4EPAAPI.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/StoreCore.h"

using namespace k4store;

K4STATUS TemplateExists(const char* collection, const char* templ, unsigned long flags) {
    CatalogPtr cat;
    if (K4STATUS st = begin("TemplateExists", collection, templ, cat))
        return st;
    if (!readable(collection) || !readable(templ))
        return K4_STORE_INVALID_PARAMETER;
    return cat->findTemplate(collection, templ) != nullptr ? K4_STORE_OK : K4_STORE_NOT_FOUND;
}

K4STATUS TemplateGetEnumValue(const char* collection, const char* templ, unsigned long index, char* name,
                              unsigned long* nameLength, char* data, unsigned long* dataLength) {
    CatalogPtr cat;
    if (K4STATUS st = begin("TemplateGetEnumValue", collection, templ, cat))
        return st;
    if (!readable(collection) || !readable(templ))
        return K4_STORE_INVALID_PARAMETER;
    const Template* t = cat->findTemplate(collection, templ);
    if (t == nullptr)
        return K4_STORE_NOT_FOUND;
    if (index >= t->values.size())
        return K4_STORE_NO_MORE_ITEMS;
    if (K4STATUS st = deliver(t->values[index].first, name, nameLength); st != K4_STORE_OK)
        return st;
    return deliver(t->values[index].second, data, dataLength);
}
