Result = Not (1 = 2) And (3 <> 4) Or (5 >= 6) Xor 7 Mod 2 + 8 \ 3 - 2 ^ 3
