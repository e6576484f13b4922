procedure Fail;
begin
  X := 1 div 0;
end;
try Fail; except on E: Exception do R := E.Message; end;
try R := R + 'x' + 1; except on E: EVariantTypeCastError do R := R + '|cast'; end;
try F(0); except on E: EStackOverflow do R := E.Message; end; Result := R;