/*
 * Reads typed values out of one chain-file line's key=value map. Every accessor goes through take,
 * which marks the key as asked for. It then parses the value and falls back to the caller's
 * default when the key is absent or unreadable, recording each unreadable value. problems()
 * reports those records plus each key no accessor took, so it belongs after all options have been
 * read.
 */
#include "sim/Options.h"

#include "sim/WireText.h"

namespace qdx::sim {

const std::string* Options::take(const std::string& key) {
    used_.insert(key);
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::string Options::text(const std::string& key, const std::string& fallback) {
    const std::string* v = take(key);
    return v ? *v : fallback;
}

double Options::number(const std::string& key, double fallback) {
    const std::string* v = take(key);
    if (!v)
        return fallback;
    if (const auto d = parseDecimal(*v))
        return *d;
    bad_.push_back(key + "=" + *v + " is not a number");
    return fallback;
}

std::pair<double, double> Options::range(const std::string& key,
                                         std::pair<double, double> fallback) {
    const std::string* v = take(key);
    if (!v)
        return fallback;
    // Both halves must parse and low must be strictly below high: "2:5" gives {2, 5}, while "5:2",
    // "3:3" or "7" are reported and yield the fallback.
    const auto colon = v->find(':');
    if (colon != std::string::npos) {
        const auto low = parseDecimal(std::string_view(*v).substr(0, colon));
        const auto high = parseDecimal(std::string_view(*v).substr(colon + 1));
        if (low && high && *low < *high)
            return {*low, *high};
    }
    bad_.push_back(key + "=" + *v + " is not a range low:high");
    return fallback;
}

int Options::address(const std::string& key) {
    const std::string* v = take(key);
    if (!v)
        return -1;
    if (const auto a = parseAddress(*v))
        return *a;
    bad_.push_back(key + "=" + *v + " is not a bus address");
    return -1;
}

std::vector<std::string> Options::problems() const {
    std::vector<std::string> all = bad_;
    for (const auto& [key, value] : values_)
        if (!used_.count(key))
            all.push_back("unknown option " + key);
    return all;
}

} // namespace qdx::sim
