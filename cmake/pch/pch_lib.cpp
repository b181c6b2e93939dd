// The translation unit that carries the libraries' precompiled header.
