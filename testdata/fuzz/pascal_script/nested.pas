Result := ((((((((((1 + 2) * 3) - 4) div 5) mod 6) shl 1) shr 1) and 7) or 8) xor 9);
if not (A = B) and (C <> D) or (E >= F) then Result := -Result;