function Sum(N); var I, S; begin S := 0; for I := 1 to N do S := S + I; Result := S; end;
Result := Sum(Size);