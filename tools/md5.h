// MD5 message digest (RFC 1321), for the picture checksums of kaviro-decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The lowercase hexadecimal MD5 of cb bytes at pb.
std::string Md5Hex(const uint8_t* pb, size_t cb);
