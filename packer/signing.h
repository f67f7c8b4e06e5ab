#pragma once
// herdpack sign: Authenticode signatures on the shipped programs, made by osslsigncode.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct SignOptions {
    std::vector<std::filesystem::path> Files; // signed in place, all or none
    std::filesystem::path Output;            // with one file: the signed copy goes here instead
    std::filesystem::path Pkcs12;            // either a PKCS#12 file ...
    std::filesystem::path Certificate;       // ... or a PEM certificate (chain) and its PEM key
    std::filesystem::path Key;
    std::string PasswordVariable; // the environment variable that holds the key's password, if it has one
    std::string TimestampUrl;     // an RFC 3161 time-stamping service, optional
    std::string Tool = "osslsigncode";
};

bool RunSign(const SignOptions& options, std::ostream& out, std::string* error);
