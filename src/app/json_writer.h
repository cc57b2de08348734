#pragma once

#include <string>
#include <string_view>

namespace tk {

// A small streaming JSON writer: objects, arrays, keys and scalar values,
// with commas and indentation handled here.
class JsonWriter {
public:
    void begin_object(std::string_view key = {});
    void end_object();
    void begin_array(std::string_view key = {});
    void end_array();
    void value(std::string_view key, std::string_view text);
    void value(std::string_view key, const char* text) { value(key, std::string_view(text)); }
    void value(std::string_view key, long long number);
    void value(std::string_view key, int number) { value(key, static_cast<long long>(number)); }
    void value(std::string_view key, double number);
    void value(std::string_view key, float number) { value(key, static_cast<double>(number)); }

    const std::string& text() const { return out_; }

private:
    void prefix(std::string_view key);
    void quoted(std::string_view text);

    std::string out_;
    int depth_ = 0;
    bool first_ = true;
};

}  // namespace tk
