function Build(N); var I, S; begin S := ''; for I := 1 to N do S := S + IntToStr(I) + ','; Result := Length(S); end;
Result := Build(Size);