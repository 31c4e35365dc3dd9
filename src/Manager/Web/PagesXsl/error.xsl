<?xml version="1.0" encoding="UTF-8"?>
<!-- An error page. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Erro <span id="Number"><xsl:value-of select="Error/Number"/></span></h1>
<p class="error">
<xsl:choose>
<xsl:when test="Error/Number = 1">Site inexistente.</xsl:when>
<xsl:when test="Error/Number = 401">Não foi possível ler o estado do console.</xsl:when>
<xsl:when test="Error/Number = 501">Não foi possível montar a página.</xsl:when>
<xsl:when test="Error/Number = 701">O site não foi removido: o último site nunca é removido.</xsl:when>
<xsl:when test="Error/Number = 801">O pedido anterior para todos os sites ainda está em andamento: nada foi feito; tente de novo em instantes.</xsl:when>
<xsl:when test="Error/Number = 1001">Formulário de grupo incompleto.</xsl:when>
<xsl:otherwise><xsl:value-of select="Error/Msg"/></xsl:otherwise>
</xsl:choose>
</p>
<p><a href="index.xml">Sites</a></p>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
